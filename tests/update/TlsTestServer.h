#pragma once

#include <openssl/types.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A certificate authority made for one test process, and the server certificate it signs for
// IP 127.0.0.1.
class TestAuthority
{
public:
    explicit TestAuthority (const std::string& name);
    ~TestAuthority();

    // The CA certificate in PEM form, for the request's CA file.
    bool writeCaCertificate (const std::string& path) const;

    X509* serverCertificate() const { return serverCert.get(); }
    EVP_PKEY* serverKey() const { return serverPrivateKey.get(); }

private:
    struct KeyDeleter { void operator() (EVP_PKEY*) const; };
    struct CertificateDeleter { void operator() (X509*) const; };

    std::unique_ptr<EVP_PKEY, KeyDeleter> caKey, serverPrivateKey;
    std::unique_ptr<X509, CertificateDeleter> caCert, serverCert;
};

struct TestReply
{
    int status = 200;
    std::string body;
    std::string location; // a Location header when not empty
};

// An HTTPS server on 127.0.0.1 and a port the system picks, answering one connection at a time
// on a thread of its own. It records every request it reads.
class TlsTestServer
{
public:
    explicit TlsTestServer (const TestAuthority& identity);
    ~TlsTestServer();

    std::string url() const; // https://127.0.0.1:PORT/version.json

    void setReply (TestReply reply);
    // Replies wait for releaseReplies, so a test can act while a request is in flight.
    void holdReplies();
    void releaseReplies();
    // Connections are accepted and then left alone: no handshake, no reply.
    void neverAnswer();

    int connectionCount();
    std::vector<std::string> requests();
    bool waitForConnections (int count, std::chrono::milliseconds timeout);
    bool waitForRequests (int count, std::chrono::milliseconds timeout);

private:
    void serve();
    void answer (int socket);

    SSL_CTX* context = nullptr;
    int listener = -1;
    int wakePipe[2] = { -1, -1 };
    int port = 0;

    std::mutex mutex;
    std::condition_variable changed;
    TestReply reply;
    bool holding = false;
    bool silent = false;
    bool stopping = false;
    int connections = 0;
    std::vector<std::string> received;
    std::vector<int> heldSockets;

    std::thread thread;
};

// A port on 127.0.0.1 that is bound but not listening: connecting to it is refused, and no other
// process can take it while this lives.
class RefusingPort
{
public:
    RefusingPort();
    ~RefusingPort();

    std::string url() const;

private:
    int socket = -1;
    int port = 0;
};

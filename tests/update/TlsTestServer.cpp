#include "update/TlsTestServer.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace
{
// Gives every certificate made in this process its own serial; atomic so authorities built on
// different threads cannot draw the same one.
std::atomic<long> nextSerial { 1 };

// Turns any failed OpenSSL or socket step into a runtime_error carrying the given label.
void require (bool condition, const char* what)
{
    if (! condition)
        throw std::runtime_error (what);
}

void addExtension (X509* certificate, X509* authority, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb (&context);
    // The authority is set as issuer in the context so keyid:always can read its subject key
    // identifier; with a self-signed certificate the certificate is its own issuer.
    X509V3_set_ctx (&context, authority, certificate, nullptr, nullptr, 0);
    auto* extension = X509V3_EXT_conf_nid (nullptr, &context, nid, value);
    // X509_add_ext stores a copy of the extension, so this one is freed after adding.
    require (extension != nullptr && X509_add_ext (certificate, extension, -1) == 1, "certificate extension");
    X509_EXTENSION_free (extension);
}

// authority null: self-signed.
X509* makeCertificate (EVP_PKEY* subjectKey, const std::string& commonName, X509* authority, EVP_PKEY* authorityKey)
{
    auto* certificate = X509_new();
    require (certificate != nullptr, "certificate");
    X509_set_version (certificate, X509_VERSION_3);
    ASN1_INTEGER_set (X509_get_serialNumber (certificate), nextSerial++);
    // Valid from one hour back (-3600 s) to one day ahead (86400 s) of creation.
    X509_gmtime_adj (X509_getm_notBefore (certificate), -3600);
    X509_gmtime_adj (X509_getm_notAfter (certificate), 86400);
    X509_set_pubkey (certificate, subjectKey);

    auto* name = X509_get_subject_name (certificate);
    X509_NAME_add_entry_by_txt (name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*> (commonName.c_str()), -1, -1, 0);
    // A self-signed certificate names its own subject as issuer.
    X509_set_issuer_name (certificate, authority != nullptr ? X509_get_subject_name (authority) : name);

    auto* signer = authority != nullptr ? authority : certificate;

    if (authority == nullptr)
    {
        // The CA gets a hash subject key identifier, which the server certificate's authority key
        // identifier refers back to.
        addExtension (certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension (certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension (certificate, signer, NID_subject_key_identifier, "hash");
    }
    else
    {
        addExtension (certificate, signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension (certificate, signer, NID_key_usage, "critical,digitalSignature");
        addExtension (certificate, signer, NID_ext_key_usage, "serverAuth");
        addExtension (certificate, signer, NID_subject_alt_name, "IP:127.0.0.1");
        addExtension (certificate, signer, NID_subject_key_identifier, "hash");
        addExtension (certificate, signer, NID_authority_key_identifier, "keyid:always");
    }

    // For the self-signed CA the caller passes the CA's own key as authorityKey.
    require (X509_sign (certificate, authorityKey, EVP_sha256()) > 0, "signing");
    return certificate;
}

std::string reasonPhrase (int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 302: return "Found";
        case 404: return "Not Found";
        case 503: return "Service Unavailable";
        // Any status not listed gets the generic phrase; the status number is still sent.
        default: return "Status";
    }
}

int loopbackSocket (int& port)
{
    const int socket = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    require (socket >= 0, "socket");

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname reads the choice back into the out
    // parameter.
    address.sin_port = 0;
    require (::bind (socket, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0, "bind");

    socklen_t length = sizeof (address);
    require (::getsockname (socket, reinterpret_cast<sockaddr*> (&address), &length) == 0, "getsockname");
    port = ntohs (address.sin_port);
    // The socket is bound but not listening; the caller decides whether to listen.
    return socket;
}

std::string versionUrl (int port)
{
    return "https://127.0.0.1:" + std::to_string (port) + "/version.json";
}
} // namespace

//==============================================================================
void TestAuthority::KeyDeleter::operator() (EVP_PKEY* key) const { EVP_PKEY_free (key); }
void TestAuthority::CertificateDeleter::operator() (X509* certificate) const { X509_free (certificate); }

TestAuthority::TestAuthority (const std::string& name)
    : caKey (EVP_EC_gen ("P-256")),
      serverPrivateKey (EVP_EC_gen ("P-256"))
{
    require (caKey != nullptr && serverPrivateKey != nullptr, "key generation");
    // The CA is made first because the server certificate is signed with caCert and caKey.
    caCert.reset (makeCertificate (caKey.get(), name, nullptr, caKey.get()));
    serverCert.reset (makeCertificate (serverPrivateKey.get(), "127.0.0.1", caCert.get(), caKey.get()));
}

TestAuthority::~TestAuthority() = default;

// Returns false when the file cannot be opened or the PEM write fails.
bool TestAuthority::writeCaCertificate (const std::string& path) const
{
    auto* file = BIO_new_file (path.c_str(), "w");

    if (file == nullptr)
        return false;

    const bool written = PEM_write_bio_X509 (file, caCert.get()) == 1;
    BIO_free (file);
    return written;
}

//==============================================================================
TlsTestServer::TlsTestServer (const TestAuthority& identity)
{
    context = SSL_CTX_new (TLS_server_method());
    require (context != nullptr
                 && SSL_CTX_use_certificate (context, identity.serverCertificate()) == 1
                 && SSL_CTX_use_PrivateKey (context, identity.serverKey()) == 1,
             "server context");

    listener = loopbackSocket (port);
    // The wake pipe lets the destructor interrupt the serve thread's poll.
    require (::listen (listener, 64) == 0, "listen");
    require (::pipe2 (wakePipe, O_CLOEXEC) == 0, "pipe");

    // The thread starts last, once the context, listener and pipe it uses all exist.
    thread = std::thread ([this] { serve(); });
}

TlsTestServer::~TlsTestServer()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // stopping is set under the lock so an answer waiting on held replies wakes and sends its
        // reply.
        stopping = true;
    }

    changed.notify_all();
    // The byte wakes poll in serve; the write's result is not needed.
    [[maybe_unused]] const auto written = ::write (wakePipe[1], "x", 1);
    // Joined before closing any descriptor the thread still polls or reads.
    thread.join();

    // Sockets kept by neverAnswer are closed only here, since serve never closes them.
    for (const int socket : heldSockets)
        ::close (socket);

    ::close (listener);
    ::close (wakePipe[0]);
    ::close (wakePipe[1]);
    SSL_CTX_free (context);
}

std::string TlsTestServer::url() const
{
    return versionUrl (port);
}

void TlsTestServer::setReply (TestReply newReply)
{
    const std::lock_guard<std::mutex> lock (mutex);
    reply = std::move (newReply);
}

void TlsTestServer::holdReplies()
{
    const std::lock_guard<std::mutex> lock (mutex);
    holding = true;
}

void TlsTestServer::releaseReplies()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        holding = false;
    }

    changed.notify_all();
}

void TlsTestServer::neverAnswer()
{
    const std::lock_guard<std::mutex> lock (mutex);
    silent = true;
}

int TlsTestServer::connectionCount()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return connections;
}

std::vector<std::string> TlsTestServer::requests()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return received;
}

bool TlsTestServer::waitForConnections (int count, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock (mutex);
    // Returns false if the count is not reached before the timeout.
    return changed.wait_for (lock, timeout, [&] { return connections >= count; });
}

bool TlsTestServer::waitForRequests (int count, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock (mutex);
    return changed.wait_for (lock, timeout, [&] { return static_cast<int> (received.size()) >= count; });
}

void TlsTestServer::serve()
{
    for (;;)
    {
        pollfd waits[] = { { listener, POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };

        // An interrupted poll is retried; any other poll error ends the thread.
        if (::poll (waits, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }

        // A readable wake pipe ends the thread even if a connection is also waiting.
        if (waits[1].revents != 0)
            return;

        const int socket = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);

        if (socket < 0)
            continue;

        bool leaveAlone = false;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            ++connections;
            // In silent mode the socket is kept open without a handshake, so the client waits
            // until this server is destroyed.
            leaveAlone = silent;

            if (leaveAlone)
                heldSockets.push_back (socket);
        }
        // Notified outside the lock so waiters can take it at once.
        changed.notify_all();

        if (! leaveAlone)
        {
            // Answered on this thread, so a held reply delays accepting the next connection.
            answer (socket);
            ::close (socket);
        }
    }
}

void TlsTestServer::answer (int socket)
{
    // A client that stops half-way must not stall the server for the rest of the test.
    const timeval limit { 5, 0 };
    ::setsockopt (socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof (limit));
    ::setsockopt (socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof (limit));

    // If the handshake fails nothing is recorded; serve still closes the socket.
    auto* ssl = SSL_new (context);
    SSL_set_fd (ssl, socket);

    if (SSL_accept (ssl) == 1)
    {
        std::string request;
        char buffer[4096];

        // Reads until the blank line ending the headers, a 64 KiB cap, an error or the peer
        // closing; any request body is not read.
        while (request.find ("\r\n\r\n") == std::string::npos && request.size() < 65536)
        {
            const int read = SSL_read (ssl, buffer, sizeof (buffer));

            if (read <= 0)
                break;

            request.append (buffer, static_cast<size_t> (read));
        }

        if (request.find ("\r\n\r\n") != std::string::npos)
        {
            TestReply answerWith;
            {
                // The request is recorded before the hold, so waitForRequests sees it while the
                // reply is still held; the reply is copied after the hold, so setReply during the
                // hold decides this answer.
                std::unique_lock<std::mutex> lock (mutex);
                received.push_back (request);
                changed.notify_all();
                changed.wait (lock, [this] { return ! holding || stopping; });
                answerWith = reply;
            }

            auto text = "HTTP/1.1 " + std::to_string (answerWith.status) + " " + reasonPhrase (answerWith.status) + "\r\n"
                        + "Content-Type: application/json; charset=utf-8\r\n"
                        + "Content-Length: " + std::to_string (answerWith.body.size()) + "\r\n";

            if (! answerWith.location.empty())
                text += "Location: " + answerWith.location + "\r\n";

            // Content-Length and Connection: close let the client know where the body ends.
            text += "Connection: close\r\n\r\n" + answerWith.body;

            // SSL_write may send only part of the text, so the loop resumes from sent until all is
            // out or a write fails.
            for (size_t sent = 0; sent < text.size();)
            {
                const int wrote = SSL_write (ssl, text.data() + sent, static_cast<int> (text.size() - sent));

                if (wrote <= 0)
                    break;

                sent += static_cast<size_t> (wrote);
            }

            // Sends the TLS close alert before serve closes the socket.
            SSL_shutdown (ssl);
        }
    }

    SSL_free (ssl);
}

//==============================================================================
RefusingPort::RefusingPort()
    : socket (loopbackSocket (port))
{
}

// Closing the socket gives the port back to the system.
RefusingPort::~RefusingPort()
{
    ::close (socket);
}

std::string RefusingPort::url() const
{
    return versionUrl (port);
}

#include "plugin/LinkRegistry.h"

#include <algorithm>

LinkRegistry& LinkRegistry::getInstance()
{
    // Lives until the library unloads, so a processor destroyed late still finds it.
    static LinkRegistry registry;
    return registry;
}

void LinkRegistry::registerInstance (TarrowinProcessor& processor)
{
    const std::lock_guard<std::mutex> lock (mutex);

    if (std::find (instances.begin(), instances.end(), &processor) == instances.end())
        instances.push_back (&processor);

    repairLocked();
}

void LinkRegistry::unregisterInstance (TarrowinProcessor& processor)
{
    const std::lock_guard<std::mutex> lock (mutex);
    instances.erase (std::remove (instances.begin(), instances.end(), &processor), instances.end());
    repairLocked();
}

int LinkRegistry::getNumInstances() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return (int) instances.size();
}

bool LinkRegistry::contains (const TarrowinProcessor& processor) const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return std::find (instances.begin(), instances.end(), &processor) != instances.end();
}

void LinkRegistry::repairLocked()
{
}

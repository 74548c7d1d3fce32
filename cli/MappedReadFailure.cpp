#include "cli/MappedReadFailure.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace
{
// The whole line is made before the signal can come, since the handler may
// only write and exit. A longer file name is cut short.
char g_message[4608];
std::size_t g_length = 0;

extern "C" void OnBusError(int)
{
    std::size_t written = 0;
    while (written < g_length) {
        const ssize_t n = ::write(STDERR_FILENO, g_message + written, g_length - written);
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    ::_exit(1);
}
} // namespace

CMappedReadFailure::CMappedReadFailure(const std::string& file)
{
    const std::string head = "tallisk-convert: ";
    const std::string tail = ": the file shrank or could not be read during the conversion\n";
    const std::size_t nameLength = std::min(file.size(), sizeof g_message - head.size() - tail.size());
    const std::string line = head + file.substr(0, nameLength) + tail;
    std::memcpy(g_message, line.data(), line.size());
    g_length = line.size();

    struct sigaction action {};
    action.sa_handler = OnBusError;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &m_previous);
}

CMappedReadFailure::~CMappedReadFailure()
{
    sigaction(SIGBUS, &m_previous, nullptr);
}

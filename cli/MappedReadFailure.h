#pragma once
#include <csignal>
#include <string>

// While it lives, a SIGBUS ends the process with exit status 1 and the line
// "tallisk-convert: FILE: the file shrank or could not be read during the
// conversion" on standard error. A file read through a memory mapping raises
// SIGBUS when it is shortened meanwhile or its pages cannot be read; the
// conversion writes its output only after reading, so nothing is left behind.
// One at a time; the previous handling of the signal comes back afterwards.
class CMappedReadFailure
{
public:
    explicit CMappedReadFailure(const std::string& file);
    ~CMappedReadFailure();
    CMappedReadFailure(const CMappedReadFailure&) = delete;
    CMappedReadFailure& operator=(const CMappedReadFailure&) = delete;

private:
    struct sigaction m_previous {};
};

#pragma once
#include <string>
#include <sys/types.h>
#include <unordered_map>

// The files that one run reads and writes, known before anything is
// written. Every output of the run is added here (whatever option names it),
// so that no output replaces one of the run's inputs and no two outputs are
// one file. Files are told apart by device and inode, so a symbolic or hard
// link to an input is that input. An output that does not exist yet is
// known by its folder and name.
class CRunFiles
{
public:
    // A file the run reads. Standard input ("-"), devices and names that
    // cannot be read are passed over: reading them fails later on its own.
    void AddInput(const std::string& path);
    // A file the run writes; `option` names it in messages ("-o", "--wav").
    // "-" and the names of the process's own descriptors stand for the
    // descriptor: its file is compared with the inputs, and devices, pipes
    // and terminals are passed over.
    void AddOutput(const std::string& path, const std::string& option);
    // Empty when every output is a file of its own that is no input;
    // otherwise the message that names the first two that meet:
    // "'a.mid' (-o) and 'a.mid' (input) are the same file".
    const std::string& Conflict() const { return m_conflict; }

    // The descriptor that an output name stands for: "-" (and the empty
    // name) and /dev/stdout for 1, /dev/stderr, /dev/fd/N, /proc/self/fd/N;
    // -1 for an ordinary name.
    static int DescriptorOf(const std::string& output);

private:
    struct CKey
    {
        dev_t m_device = 0;
        ino_t m_inode = 0;
        std::string m_name; // a name not yet made in the folder (device, inode)
        bool operator==(const CKey&) const = default;
    };
    struct CHash
    {
        std::size_t operator()(const CKey& key) const;
    };
    struct CEntry
    {
        std::string m_path;
        std::string m_role;
        int m_descriptor; // -1 for a name
    };
    void Add(CKey key, CEntry entry);

    std::unordered_map<CKey, CEntry, CHash> m_files;
    std::string m_conflict;
};

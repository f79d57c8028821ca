// The files and folders one write created, so that a write that fails can take them back.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

// Filled while the scene is built, emptied by the driver when the write fails. Only what the write itself
// created goes in: a file it found holding its bytes already was the user's and stays.
class TCreatedFiles {
public:
    // Records the file or folder now at os_path, by device and inode, so that what someone puts at the name
    // later is not taken for it. Nothing is recorded when it cannot be looked at.
    void Add(const std::string& os_path);
    // Records what status (from fstat of the descriptor it was created with) describes.
    void Add(const std::string& os_path, const struct stat& status);

    // Removes, last made first, each recorded file that is still the one made, and each recorded folder that
    // is still the one made and empty; then forgets them all. Failures are not looked at: what cannot be
    // removed stays.
    void RemoveAll();

private:
    struct TEntry {
        std::string path;
        dev_t device;
        ino_t inode;
        bool directory;
    };
    std::vector<TEntry> entries_;
};

// The host's four readers: bound through their binding entries, asked in order OBJ, DAE, 3DS, FBX, and
// read into a model under an auto-close section.
#pragma once

#include "host/jx_model_file.h"
#include "host/jx_reader_records.h"
#include "hostapp/host_module.h"

#include <array>
#include <cstddef>
#include <string>

// Made on the heap and never destroyed (the module's unload still reads it at process exit); its address
// is in the environment before the module is loaded.
void CreateAutoCloseRegistry();

// A section of the registry for one call into the module: the streams still in it at the end are closed,
// and counted.
class THostAutoCloseSection {
public:
    THostAutoCloseSection();
    THostAutoCloseSection(const THostAutoCloseSection&) = delete;
    THostAutoCloseSection& operator=(const THostAutoCloseSection&) = delete;
    ~THostAutoCloseSection();
    // Closes the streams left in the section; how many there were. The section ends.
    std::size_t Close();

private:
    bool open_ = true;
};

struct THostReader {
    const char* name; // "OBJ", "DAE", "3DS" or "FBX"
    JxInfoLoadFunctions functions;
};

// What the probes say of one file: the reader and its status as `jxhost probe` prints them.
struct THostVerdict {
    const THostReader* reader; // null for none
    const char* name;
    int status;
};

class THostReaders {
public:
    // Binds the four readers by their binding entries, each with a record naming the message module (empty:
    // none). False with a message when an entry is missing or refuses.
    [[nodiscard]] bool Bind(const THostModule& module, const std::string& messages_path, std::string& error);

    // The first reader whose probe accepts the file with status 0; else FBX with its status when the FBX
    // probe accepts it with "too old" or "text too new"; else none with -1099.
    [[nodiscard]] THostVerdict Probe(const std::string& path) const;

    // Hands the record to one callback setter; the module's readers and the kernel then report through it.
    void HandOverCallbacks(const S_io_and_progress& record) const;

    // Reads the file with the reader into the model. False with a message when the read threw or an error
    // was reported during it. Streams the module left open are counted in left_open.
    [[nodiscard]] bool Read(const THostReader& reader, const std::string& path, JxModelFile& model,
                            std::string& failure, std::size_t& left_open) const;

private:
    std::array<THostReader, 4> readers_{{{"OBJ", {}}, {"DAE", {}}, {"3DS", {}}, {"FBX", {}}}};
};

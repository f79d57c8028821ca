// Writer data for tests, filled as a host fills it: always with a texture folder (empty when none is given),
// which it keeps alive. Link the module base (TString) to use it.
#pragma once

#include "base/text_string.h"
#include "host/jx_writer_data.h"

// D is JxAIModelFileWriterData or one of its derived classes. Neither copied nor moved: the data points into
// it.
template <class D = JxAIModelFileWriterData>
class TestWriterData {
public:
    explicit TestWriterData(const char16_t* output_path, const char* texture_folder = "")
        : folder(texture_folder) {
        data.outputPath = JxSharedWString::FromWide(output_path);
        data.textureFolder = &folder;
    }
    TestWriterData(const TestWriterData&) = delete;
    TestWriterData& operator=(const TestWriterData&) = delete;

    D& operator*() { return data; }
    D* operator->() { return &data; }

    TString folder;
    D data;
};

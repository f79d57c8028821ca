// A report object for tests that records every call in order, with its arguments.
#pragma once

#include "host/jx_writer_data.h"

#include <string>
#include <vector>

class RecordingReport : public JxConversionReport {
public:
    void AfterTraversal() override;
    void ItemStart(int input_category, int count, int value) override;
    void ItemConverted(int output_category, int input_category, int count, int value) override;
    void ItemNotConverted(int input_category, int count) override;
    void Header(const JxSharedWString& kind, const JxSharedWString& input_file,
                const JxSharedWString& output_path) override;
    void BeforeOptions() override;
    void BeforeStatistics() override;
    void AfterOptions() override;

    // One entry a call: the operation's name, then its integer arguments, blank-separated ("ItemStart 0 1
    // -1").
    std::vector<std::string> calls;
    // The texts of the last Header; a text without text records as empty.
    std::u16string kind;
    std::u16string inputFile;
    std::u16string outputPath;
};

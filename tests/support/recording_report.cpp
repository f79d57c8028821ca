// A report object for tests that records every call.
#include "tests/support/recording_report.h"

namespace {

// Appends one entry to calls for each callback, so a test can compare the whole sequence of
// operations at once. Nothing here clears calls, so a report reused for a second run keeps the
// first run's entries in front. The header's texts go to members of their own, which the next
// Header overwrites.
std::u16string TextOf(const JxSharedWString& text) {
    // A std::u16string must not be built from a null pointer, so a missing text is turned into an
    // empty one first.
    return text.Text() != nullptr ? std::u16string(text.Text()) : std::u16string();
}

} // namespace

void RecordingReport::AfterTraversal() {
    calls.push_back("AfterTraversal");
}

void RecordingReport::ItemStart(int input_category, int count, int value) {
    calls.push_back("ItemStart " + std::to_string(input_category) + " " + std::to_string(count) + " " +
                    std::to_string(value));
}

// The output category comes first: arguments 2, 0, 1, -1 record as "ItemConverted 2 0 1 -1".
void RecordingReport::ItemConverted(int output_category, int input_category, int count, int value) {
    calls.push_back("ItemConverted " + std::to_string(output_category) + " " +
                    std::to_string(input_category) + " " + std::to_string(count) + " " +
                    std::to_string(value));
}

void RecordingReport::ItemNotConverted(int input_category, int count) {
    calls.push_back("ItemNotConverted " + std::to_string(input_category) + " " + std::to_string(count));
}

void RecordingReport::Header(const JxSharedWString& header_kind, const JxSharedWString& input_file,
                             const JxSharedWString& output_path) {
    calls.push_back("Header");
    kind = TextOf(header_kind);
    inputFile = TextOf(input_file);
    outputPath = TextOf(output_path);
}

void RecordingReport::BeforeOptions() {
    calls.push_back("BeforeOptions");
}

void RecordingReport::BeforeStatistics() {
    calls.push_back("BeforeStatistics");
}

void RecordingReport::AfterOptions() {
    calls.push_back("AfterOptions");
}

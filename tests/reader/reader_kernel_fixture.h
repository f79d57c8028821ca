// A fixture for reader tests that build kernel objects: a fresh stand-in, the callback record and progress
// position restored, the live kernel counts checked, and the traces the reader sends.
#pragma once

#include "base/format.h"
#include "base/io_and_progress.h"
#include "host/jx_global_data.h"
#include "host/jx_product.h"
#include "kernel/jx_kernel_testing.h"
#include "reader/reader_progress.h"
#include "tests/support/kernel_test.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

class ReaderKernelTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        gProgressPosition = 0;
        Traces().clear();
        gIoAndProgress.trace = &RecordTrace;
    }
    // Everything the test made is released by now: only the stand-in's tables still hold objects.
    void TearDown() override {
        gIoAndProgress = saved_record_;
        gProgressPosition = saved_position_;
        KernelTest::TearDown();
    }

    // The traces formatted since SetUp.
    static std::vector<std::u16string>& Traces() {
        static std::vector<std::u16string> traces;
        return traces;
    }

    static JxCountedPtr<JxProductOccurrence> MakeOccurrence() {
        JxCountedPtr<JxProductInformation> information(new JxProductInformationGeneric());
        return JxCountedPtr<JxProductOccurrence>(
            new JxProductOccurrence(information, JxCountedPtr<JxTransformation>(), 0));
    }

    // Red, green and blue at a colour index of the global table.
    static std::vector<float> ColorAt(std::int32_t index) {
        const JxTArray<float>& colors = gJxGlobalData->colors;
        auto at = static_cast<std::uint32_t>(index);
        return {colors[at], colors[at + 1], colors[at + 2]};
    }

private:
    static int RecordTrace(const char16_t* format, ...) {
        char16_t text[512];
        va_list args;
        va_start(args, format);
        std::ptrdiff_t length = FormatV(text, sizeof text / sizeof text[0], format, args);
        va_end(args);
        Traces().push_back(length >= 0 ? std::u16string(text) : u"<refused>");
        return 0;
    }

    S_io_and_progress saved_record_ = gIoAndProgress;
    std::uint32_t saved_position_ = gProgressPosition;
};

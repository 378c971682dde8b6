// SPDX-License-Identifier: Apache-2.0
// The model's records print as their exact text, whatever flags the stream carries.

#include "print_check.hpp"

#include <morv/model/run.hpp>
#include <morv/model/verify.hpp>

#include <gtest/gtest.h>

#include <ostream>

namespace morv_model {
namespace {

using morv_printing::PrintRow;

// Each row pairs a callable that writes one value to a stream with the exact text expected of it,
// and the single test hands the rows one by one to expect_prints. The rows cover both branches of
// a record whose wording depends on its contents, such as a binding that arrived and one that
// missed. This mismatch is shared by two rows, so the text of the missed binding ends in the same
// words as the mismatch printed alone.
constexpr ByteMismatch MISMATCH{
    .binding = 1, .slice = 2, .tile = 5, .address = 0x5'0404, .expected = 0x3C, .found = 0x0};

TEST(ModelPrinters, PrintTheirExactText) {
    const PrintRow rows[] = {
        {.name = "stream fault",
         .print =
             [](std::ostream& out) {
                 // A stream fault counts its position in stream words, so 4 prints as "stream word
                 // 4".
                 out << RunError{
                     .fault = RunFault::NoHeader, .position = 4, .word = 0x1234'5678, .tile = 5};
             },
         .text = "stream word 4 (0x12345678) on tile 5: no header where a header must be"},
        {.name = "instruction fault",
         .print =
             [](std::ostream& out) {
                 // The same record type, but this fault makes the position an instruction index
                 // and the word the instruction itself, whose low bits hold the refused direction
                 // 2.
                 out << RunError{.fault = RunFault::SendDirection,
                                 .position = 6,
                                 .word = 0x782A'02C2,
                                 .tile = 0};
             },
         .text = "instruction 6 (0x782A02C2) on tile 0: a send in another direction than 3"},
        {.name = "mismatch",
         .print = [](std::ostream& out) { out << MISMATCH; },
         .text = "binding 1, slice 2, tile 5, address 0x50404: expected 0x3C, found 0x00"},
        {.name = "binding arrived",
         .print =
             [](std::ostream& out) {
                 out << BindingCheck{.binding = 0, .bytes = 4096, .first_mismatch = {}};
             },
         .text = "binding 0: 4096 bytes arrived"},
        {.name = "binding missed",
         .print =
             [](std::ostream& out) {
                 // A filled first_mismatch replaces the "arrived" wording, and the byte count 64
                 // then stays out of the text.
                 out << BindingCheck{.binding = 1, .bytes = 64, .first_mismatch = MISMATCH};
             },
         .text = "first byte that did not arrive: binding 1, slice 2, tile 5, address 0x50404: "
                 "expected 0x3C, found 0x00"},
        {.name = "stray write",
         .print =
             [](std::ostream& out) {
                 // The address prints as a host offset here, in keeping with in_host_memory being
                 // true.
                 out << StrayPacket{.side = Side::Output,
                                    .transfer = 1,
                                    .form = OutputForm::CoordinatorAndSource,
                                    .in_host_memory = true,
                                    .tile = 5,
                                    .address = 0x1040,
                                    .bytes = 256};
             },
         .text = "output transfer 1 (coordinator and source programs) on tile 5: 256 bytes at "
                 "host offset 0x1040 lie outside the transfer"},
        {.name = "program fault",
         .print =
             [](std::ostream& out) {
                 // The nested RunError prints after the transfer and role, and its zero word still
                 // takes all eight hex digits.
                 out << VerifyError{ProgramFault{
                     .side = Side::Output,
                     .transfer = 1,
                     .role = morv_runtime::HostProgramRole::Source,
                     .error = {
                         .fault = RunFault::DataMissing, .position = 3, .word = 0, .tile = 5}}};
             },
         .text = "output transfer 1, Source program: stream word 3 (0x00000000) on tile 5: data "
                 "missing"},
        {.name = "progress",
         .print =
             [](std::ostream& out) {
                 out << VerifyProgress{.step = VerifyStep::Assemble, .transfers = 12};
             },
         .text = "VerifyProgress{Assemble, transfers 12}"},
        {.name = "a byte that names no step",
         .print = [](std::ostream& out) { out << static_cast<VerifyStep>(7); },
         .text = "VerifyStep(7)"},
    };
    for (const PrintRow& row : rows) {
        morv_printing::expect_prints(row);
    }
}

} // namespace
} // namespace morv_model

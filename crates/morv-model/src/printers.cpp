// SPDX-License-Identifier: Apache-2.0
#include "printing.hpp"

#include <morv/model/run.hpp>
#include <morv/model/verify.hpp>

#include <ostream>
#include <utility>
#include <variant>

namespace morv_model {
namespace {

using morv_printing::as_decimal;
using morv_printing::as_hex;
using morv_printing::as_word;

// Puts one check on each line, led by the label `what`. A check's own text names its binding but
// not the list it came from, so without the label the input, output and output pair lines could
// not be told apart. An empty list writes nothing, not even the label.
void write_checks(std::ostream& out, const char* what, const std::vector<BindingCheck>& checks) {
    for (const BindingCheck& check : checks) {
        out << what << ' ' << check << '\n';
    }
}

} // namespace

// Gives a bare phrase with no position or tile; the RunError printer below puts those in front of
// it.
std::ostream& operator<<(std::ostream& out, RunFault fault) {
    switch (fault) {
    case RunFault::UnknownInstruction:
        return out << "no instruction of the exchange";
    case RunFault::SendDirection:
        return out << "a send in another direction than 3";
    case RunFault::NoHeader:
        return out << "no header where a header must be";
    case RunFault::DataMissing:
        return out << "data missing";
    case RunFault::DataAfterClose:
        return out << "a word after the closing zero-byte read";
    case RunFault::WrongTile:
        return out << "a header for another tile";
    case RunFault::OutsideHostMemory:
        return out << "a packet that reaches past host memory";
    }
    // Reached only by a value that names no enumerator: nothing is written, so an enumerator added
    // without a case leaves a message that ends after its colon.
    return out;
}

std::ostream& operator<<(std::ostream& out, const RunError& error) {
    // These two faults are raised while decoding, where run_on sets `position` to the index in the
    // program's instructions. The other faults come from the stream, which counts the words sent,
    // so the same number means another place. A new fault raised on an instruction must be added
    // here, or its index is printed as a stream word.
    const bool instruction =
        error.fault == RunFault::UnknownInstruction || error.fault == RunFault::SendDirection;
    // When a program ends in the middle of a packet there is no offending word: the stream reports
    // word 0 and the position just past its last word.
    out << (instruction ? "instruction " : "stream word ") << as_decimal(error.position) << " ("
        << as_word(error.word) << ") on tile " << as_decimal(error.tile) << ": " << error.fault;
    return out;
}

// A chunk takes two items: with its header at word 4, the header prints as word 4 with 2 words and
// its data as word 6 with the number of data words that arrived.
std::ostream& operator<<(std::ostream& out, const StreamItem& item) {
    out << "word " << as_decimal(item.position) << ": " << item.item << ", "
        << as_decimal(item.words) << (item.words == 1 ? " word" : " words");
    // The model's run fills this in for read headers, chunk headers and closing packets; chunk
    // data and carried-through words have none.
    if (item.header) {
        out << " (" << *item.header << ')';
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, OutputForm form) {
    switch (form) {
    case OutputForm::Complete:
        return out << "complete programs";
    case OutputForm::CoordinatorAndSource:
        return out << "coordinator and source programs";
    }
    return out;
}

// Both bytes are padded to two hex digits, so that a value below 0x10 still reads as a whole byte.
std::ostream& operator<<(std::ostream& out, const ByteMismatch& mismatch) {
    return out << "binding " << as_decimal(mismatch.binding) << ", slice "
               << as_decimal(mismatch.slice) << ", tile " << as_decimal(mismatch.tile)
               << ", address " << as_hex(mismatch.address) << ": expected "
               << morv_printing::Hex{.value = mismatch.expected, .min_digits = 2} << ", found "
               << morv_printing::Hex{.value = mismatch.found, .min_digits = 2};
}

std::ostream& operator<<(std::ostream& out, const BindingCheck& check) {
    // A failed check prints the mismatch alone, which names its own binding; the byte count
    // appears only when everything arrived.
    if (check.first_mismatch) {
        return out << "first byte that did not arrive: " << *check.first_mismatch;
    }
    return out << "binding " << as_decimal(check.binding) << ": " << as_decimal(check.bytes)
               << " bytes arrived";
}

std::ostream& operator<<(std::ostream& out, const StrayPacket& stray) {
    out << morv_runtime::side_word(stray.side) << " transfer " << as_decimal(stray.transfer);
    // The form tells complete programs from coordinator and source programs, a choice that is
    // printed for outputs only.
    if (stray.side == Side::Output) {
        out << " (" << stray.form << ')';
    }
    out << " on tile " << as_decimal(stray.tile) << ": " << as_decimal(stray.bytes) << " bytes at "
        << (stray.in_host_memory ? "host offset " : "tile address ") << as_hex(stray.address)
        << " lie outside the transfer";
    return out;
}

std::ostream& operator<<(std::ostream& out, const ProgramOverwrite& overwrite) {
    out << morv_runtime::side_word(overwrite.side) << " transfer "
        << as_decimal(overwrite.transfer);
    if (overwrite.side == Side::Output) {
        out << " (" << overwrite.form << ')';
    }
    return out << " on tile " << as_decimal(overwrite.tile) << ": " << as_decimal(overwrite.bytes)
               << " bytes at tile address " << as_hex(overwrite.address)
               << " land on the packet words of the side's programs, which end at "
               << as_hex(overwrite.area_end);
}

// The report is several lines, but the last has no newline, so the caller ends it. The command
// word line and the byte total are written even when there are no checks.
std::ostream& operator<<(std::ostream& out, const Verification& verification) {
    write_checks(out, "input", verification.inputs);
    write_checks(out, "output (complete programs)", verification.outputs);
    write_checks(out, "output (coordinator and source programs)", verification.output_pairs);
    out << "command word " << as_word(verification.command_word);
    // Success is judged here by comparing the two words; no separate flag is kept for it.
    if (verification.command_word_found == verification.command_word) {
        out << " arrived\n";
    } else {
        out << " did not arrive: found " << as_word(verification.command_word_found) << '\n';
    }
    // A stray packet and an overwrite are independent findings: either, both or neither line may
    // appear.
    if (verification.first_stray) {
        out << "stray packet: " << *verification.first_stray << '\n';
    }
    if (verification.first_overwrite) {
        out << "packet words overwritten: " << *verification.first_overwrite << '\n';
    }
    return out << as_decimal(verification.bytes_checked) << " bytes checked";
}

std::ostream& operator<<(std::ostream& out, VerifyStep step) {
    switch (step) {
    case VerifyStep::LayOut:
        return out << "LayOut";
    case VerifyStep::Assemble:
        return out << "Assemble";
    case VerifyStep::Run:
        return out << "Run";
    }
    // A byte that names no enumerator: show the byte.
    return out << "VerifyStep(" << as_decimal(std::to_underlying(step)) << ')';
}

std::ostream& operator<<(std::ostream& out, const VerifyProgress& progress) {
    return out << "VerifyProgress{" << progress.step << ", transfers "
               << as_decimal(progress.transfers) << '}';
}

std::ostream& operator<<(std::ostream& out, const VerifyError& error) {
    if (const auto* runtime = std::get_if<morv_runtime::Error>(&error.cause)) {
        return out << *runtime;
    }
    // `std::get` throws std::bad_variant_access if the cause holds neither type, so a further
    // alternative in the variant needs its own branch before this line.
    const ProgramFault& fault = std::get<ProgramFault>(error.cause);
    return out << morv_runtime::side_word(fault.side) << " transfer " << as_decimal(fault.transfer)
               << ", " << fault.role << " program: " << fault.error;
}

} // namespace morv_model

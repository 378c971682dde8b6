// SPDX-License-Identifier: Apache-2.0
#include "host_slice_cutting.hpp"

#include "host_layout_steps.hpp"
#include "layout_refusal.hpp"

namespace morv_runtime {

// Runs the header's inline cutter out of line and turns its LayoutRefusal into a plain Error.
std::expected<void, Error> append_host_slices(std::vector<morv_package::HostSlice>& slices,
                                              std::uint32_t host_offset, std::uint64_t file_offset,
                                              std::uint64_t size, std::uint32_t page_bytes) {
    // On a refusal, `slices` keeps the pieces already appended, including the one whose end
    // overflowed.
    return narrow_refusal(cut_host_slices(slices, host_offset, file_offset, size, page_bytes));
}

} // namespace morv_runtime

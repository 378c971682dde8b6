// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// The runtime's host layout: the executable graph record, the layout builder and its records, the
/// host's streams in host memory, the assembly of one transfer's tile program, the runtime's error
/// and the diagnosis of a refused layout.

/// @namespace morv_runtime
/// Module runtime (`morv::runtime`): the host layout, the host streams and host program assembly.

#include <morv/runtime/error.hpp>
#include <morv/runtime/graph.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_memory.hpp>
#include <morv/runtime/host_program.hpp>
#include <morv/runtime/host_transfer.hpp>
#include <morv/runtime/layout_check.hpp>
#include <morv/runtime/layout_diagnosis.hpp>

#pragma once

// The runtime's host layout: the executable graph record and the runtime's error.

#include <morv/runtime/error.hpp>
#include <morv/runtime/graph.hpp>
#include <morv/runtime/host_transfer_kinds.hpp>

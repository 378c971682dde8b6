// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// The schedule record that a compiled graph carries, as plain data.

/// @namespace morv_compiler
/// Module compiler (`morv::compiler`): the compiled schedule record.

#include <morv/compiler/ids.hpp>
#include <morv/compiler/schedule.hpp>

// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// A model of the host exchange that runs the assembled programs as their words say, and proves
/// end to end that a graph's layout moves every byte of every binding to its place.

/// @namespace morv_model
/// Module model (`morv::model`): tile and host memories, programs run as their words say, and
/// verify, which proves a layout moves every byte.

#include <morv/model/memory.hpp>
#include <morv/model/run.hpp>
#include <morv/model/verify.hpp>

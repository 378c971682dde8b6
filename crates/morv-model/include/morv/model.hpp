#pragma once

// A model of the host exchange that runs the assembled programs as their words say, and proves
// end to end that a graph's layout moves every byte of every binding to its place.

#include <morv/model/memory.hpp>
#include <morv/model/run.hpp>
#include <morv/model/verify.hpp>

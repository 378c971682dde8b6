#pragma once

// The schedule record that a compiled graph carries, as plain data.

#include <morv/compiler/ids.hpp>
#include <morv/compiler/schedule.hpp>

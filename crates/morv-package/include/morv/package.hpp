#pragma once

// Records of an application's host bindings and of its host exchange protocol.

#include <morv/package/binding.hpp>
#include <morv/package/host_exchange.hpp>

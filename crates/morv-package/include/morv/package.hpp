// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// Records of an application's host bindings and of its host exchange protocol.

/// @namespace morv_package
/// Module package (`morv::package`): host binding and host exchange protocol records.

#include <morv/package/binding.hpp>
#include <morv/package/host_exchange.hpp>

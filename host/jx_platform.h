// Visibility of the kernel's classes and functions: the module builds with hidden visibility, yet binds to
// them.
#pragma once

// The convention of every host/ header:
// - Class declarations sit between #pragma GCC visibility push(default) and pop, so that their vtables, RTTI
//   and the thrown exception types are one per process, whoever includes them.
// - Kernel functions and data (defined in libjxkernel.so) are marked JX_API.
// - A class whose objects the module creates and the kernel keeps has an out-of-line virtual (its destructor)
//   in libjxkernel.so: its vtable lives there, so nothing the kernel keeps points into an unloaded module.
#define JX_API __attribute__((visibility("default")))
// An entry point of the module; exports.map decides what finally leaves the module.
#define JX_EXPORT __attribute__((visibility("default")))

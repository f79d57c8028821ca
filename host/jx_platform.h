// Visibility of the kernel's classes and functions: the module builds with hidden visibility, yet binds to them.
#pragma once

// Kernel functions and data. Class declarations in host/ sit between
// #pragma GCC visibility push(default) and pop, so vtables, RTTI and thrown types are one per process.
#define JX_API __attribute__((visibility("default")))
// An entry point of the module; exports.map decides what finally leaves the module.
#define JX_EXPORT __attribute__((visibility("default")))

// Visibility of the kernel's classes and functions: the module builds with hidden visibility, yet must bind to them.
#pragma once

#define JX_KERNEL_API __attribute__((visibility("default")))
// An entry point of the module; exports.map decides what finally leaves the module.
#define JX_EXPORT __attribute__((visibility("default")))

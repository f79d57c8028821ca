// The module's version, named in the header texts of every file the writers produce.
#pragma once

inline constexpr char ModuleVersion[] = "24.6.0";

// Every declaration of the host kernel that the module, the host and the kernel stand-in share.
#pragma once

#include "host/jx_arrays.h"
#include "host/jx_base_objects.h"
#include "host/jx_holders.h"
#include "host/jx_load_file_entry.h"
#include "host/jx_matrix.h"
#include "host/jx_memory.h"
#include "host/jx_object_table.h"
#include "host/jx_platform.h"
#include "host/jx_product.h"
#include "host/jx_scene_display.h"
#include "host/jx_shared_wstring.h"
#include "host/jx_styles.h"
#include "host/jx_tessellation.h"

// SPDX-License-Identifier: MIT
// The plugin's two elements, both Rs204Filter subclasses.
#pragma once

#include "filter.h"

G_BEGIN_DECLS

GType rs204_enc_get_type(void);
GType rs204_dec_get_type(void);

G_END_DECLS

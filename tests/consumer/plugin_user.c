// SPDX-License-Identifier: MIT
/* Uses the shared library plugin.c builds with the static librs204 inside. */
#include <stdio.h>

int plugin_corrects_eight_bytes(void);

int main(void) {
    if (plugin_corrects_eight_bytes() != 0) {
        fputs("plugin_user.c: the plugin did not correct the block\n", stderr);
        return 1;
    }
    puts("plugin_user.c: a shared library with librs204.a inside corrected 8 bytes");
    return 0;
}

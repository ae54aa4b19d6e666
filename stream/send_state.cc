// SPDX-License-Identifier: Apache-2.0
#include "stream/send_state.h"

SendState g_send_state;

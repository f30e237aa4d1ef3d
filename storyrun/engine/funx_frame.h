#pragma once
// The frame update's tables as the boot file's run sees them.

// Marks every slot free: a boot file starts with nothing pending.
void funx_clear_frame_tables(void);
// Ends every walk, loop and cricket when a boot file closes.
void funx_stop_frame_activity(void);

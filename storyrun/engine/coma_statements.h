#pragma once
// The engine's own statement and function handlers: the general statements
// and setters, the script menus, and the input, time, system and file
// functions. The engine registers them after the script core registered its
// own.
#include <cstdint>

// Registers the general statements and setters (with the script menus and
// the system functions).
void coma_register_statements();
// Registers the input, time, system and file functions and getters, and
// `stringwidth`.
void funx_register_system();
// The walk, loop and cricket queries and their pause getters.
void funx_register_frame_queries();
// hittest, calcpoint, the star, scene, set view, camera and player
// queries, the screen and movie light getters and the variable queries.
void funx_register_world_queries();

// Full screen over the stage window, page flipping (doublebuffer) or one
// page (singlebuffer): on enters it at that size and depth unless it is on
// already, off leaves it; either way the stage surfaces are freed first and
// the stage window laid out and its surfaces made again afterwards. Answers
// the result of entering (0 when nothing had to be entered).
int16_t coma_switch_buffer_mode(bool page_flipping, bool on, int16_t width, int16_t height, int16_t depth);

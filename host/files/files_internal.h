#pragma once
// Shared by the files module's sources: the per-thread last error.
void host_files_set_error(int error_number);

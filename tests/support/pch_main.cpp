// The program that carries the precompiled GoogleTest headers shared by every
// test program (cmake/StoryHelpers.cmake, story_test_code). It runs no test.
int main() { return 0; }

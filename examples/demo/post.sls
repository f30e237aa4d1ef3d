// The demo title's post script: the last script of every chain, for
// messages no other script answers.
code keyup(name)
endcode

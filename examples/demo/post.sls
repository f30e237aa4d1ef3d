// The demo title's post script: the last script of every chain, for
// messages no other script answers.
code keyup(name)
endcode

// The set's and its scenes' messages that their scripts leave unanswered.
code openset()
endcode

code closeset()
endcode

code openscene()
endcode

code closescene()
endcode

code endroad()
endcode

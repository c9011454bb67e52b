// The help panel's text. Each entry is one paragraph; the trailing blanks
// belong to the text.
#include "timer/timer.h"

const char *const HelpLines[] = {
    "I have burnt more pizzas than I care to admit. ",
    "The oven has a timer, of course, but it ",
    "beeps once, very politely, from the other ",
    "end of the flat, while I sit at the ",
    "computer with my headphones on.  What I ",
    "needed was a timer that lives where I do ",
    "and goes off in a way nobody could miss. ",
    "A polite beep was never going to do it, ",
    "so I wrote one myself.  It is small, it is ",
    "silly, and it works, so we have ",
    "\"Galvorin\" ",
    "and here's HOW IT WORKS:",
    "First, select one of those interesting ",
    "video clips that you have on your ",
    "computer (you know the ones, the ones you ",
    "keep for moments like this) using the ",
    "\"Select Clip\" button.  At the top",
    "left in the white box enter the ",
    "number of minutes you would like ",
    "to ellaps before the timer goes off.",
    "Then click the \"Start\" Button.\"  ",
    "When the video clip plays your",
    "time is up.  Click \"Stop\" to reset.",
};

const int HelpLineCount = int(sizeof HelpLines / sizeof HelpLines[0]);

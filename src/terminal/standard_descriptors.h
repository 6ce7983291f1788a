// Standard input, output and error as the program relies on them: open, whatever the program
// was started with, so that no file the program opens later takes their numbers.
#pragma once

namespace videoklub {

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null (input for reading, the
// others for writing). A closed input then reads as an input that has ended. Call it before
// anything else is opened.
void OpenClosedStandardDescriptors();

}  // namespace videoklub

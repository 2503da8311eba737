// kavoli-device: one headless device for multi-device sync tests. Reads one command a line on
// stdin and answers one JSON object a line on stdout; "help" lists the commands.
#include "Device.h"

#include <cstring>

int main(int argc, char** argv)
{
    const bool restarted = argc > 1 && std::strcmp(argv[1], "--restarted") == 0;
    int status = 1;
    {
        Device device;
        if (device.launch()) status = device.serve(restarted);
    }
    return status;
}

// kelvord, the gateway server of the media-gateway board.

#include "core/startup.h"

int main(int argc, char** argv)
{
    return Startup::main(argc, argv);
}

// A stand-in for the board's local controller program: a process named
// "controller" that does nothing until it is killed, and ends by itself
// after a while should its test not kill it.

#include <unistd.h>

int main()
{
    for (int i = 0; i < 300; ++i)
        usleep(100000);
    return 0;
}

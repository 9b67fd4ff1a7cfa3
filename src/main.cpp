#include <cstdio>

int main(int, char**) {
    std::puts("zorvek");
    return 0;
}

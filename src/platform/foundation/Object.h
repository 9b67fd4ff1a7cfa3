#pragma once

namespace platform {

// Root of the classes that travel as notification objects or sit in mixed
// lists; receivers test the kind with std::dynamic_pointer_cast.
class Object {
public:
    virtual ~Object() = default;
};

}  // namespace platform

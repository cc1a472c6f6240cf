#pragma once
// The root of the program's object classes: owned through a pointer and freed through it.

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
    virtual ~TObject() = default;
};

#include "app/Unit1.h"

void TForm1::createFillDialog()
{
    // The base-fill dialog (Form4) is created here.
}

void TForm1::N9Click()
{
    // Saving groups and genres to the base goes here.
}

void TForm1::N11Click()
{
    // Saving groups and countries to the base goes here.
}

void TForm1::N10Click()
{
    // Filling genres where missing goes here.
}

void TForm1::N13Click()
{
    // Filling every genre goes here.
}

void TForm1::N12Click()
{
    // Filling countries where missing goes here.
}

void TForm1::N14Click()
{
    // Filling every country goes here.
}

/*
 * Defines the application object and passes it the arguments as strings.
 */
#include "app/TalliskApp.h"

CTalliskApp theApp;

int TalliskMain(CBackend& backend, const CResourceSet& resources, int argc, char** argv)
{
    return theApp.Run(backend, resources, std::vector<std::string>(argv, argv + argc));
}

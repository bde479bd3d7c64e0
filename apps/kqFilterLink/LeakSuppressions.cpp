// Leak-checking builds only: tesseract keeps its dictionary cache, and poppler and leptonica
// some globals, until the process ends. They are not ours to free, and a leak report at exit
// would turn every OCR or PDF task into a failure.

#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libtesseract.so\n"
           "leak:libpoppler\n"
           "leak:liblept.so\n";
}
#endif

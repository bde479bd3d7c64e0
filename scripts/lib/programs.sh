# The programs and modules of an installation, as vlt-provision's --program arguments, for the
# built programs in the folder $1. Sourced by the scripts that lay out an installation.
vlt_program_args() {
    local bin=$1 name
    for name in veltrana veltrana-scan kqFilterLink libvlt_filter.so libvlt_pdf.so libvlt_ocr.so \
        libkqEndeLink.so libkqTessalyHDInfo.so vltlog; do
        printf '%s\n' --program "$bin/$name"
    done
}

# The build targets that make them (the three libvlt_* libraries come with kqFilterLink).
VLT_PROGRAM_TARGETS=(veltrana vlt-provision vlt-shell-scan veltrana-scan kqFilterLink kqEndeLink kqTessalyHDInfo vltlog)

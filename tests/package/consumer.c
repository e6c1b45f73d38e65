/* A tiny host written in C against the installed package: the header must
 * stand alone and the library must link by find_package or pkg-config. */
#include <stdio.h>

#include <qzdxf.h>

int main(int argc, char **argv) {
    short width = 0, height = 0, bits = 0;
    if (InitDLL(0, "consumer") != 1) return 1;
    if (argc > 1) {
        int r = getdxfinfo(argv[1], &width, &height, &bits);
        printf("getdxfinfo: %d %d x %d, %d bits\n", r, width, height, bits);
        QzdxfConvertRequest request = {0};
        request.size = sizeof request;
        request.output = QZDXF_OUTPUT_DIB;
        request.entities = QZDXF_ENTITIES_MODERN;
        request.width = 64;
        r = ConvertDxf(argv[1], NULL, 0, &request);
        printf("ConvertDxf: %d\n", r);
        if (request.dib) GlobalFree(request.dib);
    }
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16);
    if (!block) return 1;
    GlobalFree(block);
    return 0;
}

#include "scene/object_list.h"

#include "textkit/text_ops.h"

ObjectLinks LookUpObject(ProgramState& p) {
    static const ShortText kObj = "OBJ=\"", kUrl = "URL=\"", kTexture = "TEXTURE=\"", kQuote = "\"";
    ObjectLinks links;
    OpenForReading(p.listIn, p.baseName + ".LST");
    do {
        const ShortText line = UpperText(ReadLine(p.listIn));
        if (ExtractField(kObj, line, kQuote) == p.objectName) {
            links.anchorUrl = ExtractField(kUrl, line, kQuote);
            links.textureName = ExtractField(kTexture, line, kQuote);
            links.hasAnchor = links.anchorUrl.Length() > 0;
            links.hasTexture = links.textureName.Length() > 0;
            break;
        }
    } while (!AtEndOfFile(p.listIn));
    return links;
}

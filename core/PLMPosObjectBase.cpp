// The attribute value codec.

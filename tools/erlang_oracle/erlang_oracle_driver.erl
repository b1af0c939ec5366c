%% Runs a batch of coding cases against modules compiled by erlc, one case a
%% line of the file named on the command line:
%%   Name TAB encode TAB Module TAB Type TAB ErlangTerm
%%   Name TAB decode TAB Module TAB Type TAB HexOctets
%% and prints one line a case:
%%   Name TAB ok|error TAB Hex TAB Term-or-Reason TAB stable|unstable
%% encode: Hex is the encoding, Term what erlang decodes it back to, stable
%% when that is the value given. decode: Term is the decoded value, Hex its
%% re-encoding, stable when that equals the octets given.
-module(erlang_oracle_driver).
-export([main/1]).

main([CaseFile]) ->
    {ok, Text} = file:read_file(CaseFile),
    Lines = [L || L <- binary:split(Text, <<"\n">>, [global]), L =/= <<>>],
    lists:foreach(fun run/1, Lines),
    halt().

run(Line) ->
    [Name, Op, Module, Type, Arg] = binary:split(Line, <<"\t">>, [global]),
    M = binary_to_atom(Module),
    T = binary_to_atom(Type),
    Out = try case Op of
                  <<"encode">> -> encode(M, T, term(Arg));
                  <<"decode">> -> decode(M, T, binary:decode_hex(Arg))
              end
          catch C:X -> failed({C, X})
          end,
    io:format("~s\t~s~n", [Name, Out]).

encode(M, T, V) ->
    case M:encode(T, V) of
        {ok, B} ->
            Back = M:decode(T, B),
            line(ok, B, shown(Back), Back =:= {ok, V});
        Other -> failed(Other)
    end.

decode(M, T, B) ->
    case M:decode(T, B) of
        {ok, V} ->
            case M:encode(T, V) of
                {ok, B2} -> line(ok, B2, V, B2 =:= B);
                Other -> failed({reencode, V, Other})
            end;
        Other -> failed(Other)
    end.

shown({ok, V}) -> V;
shown(Other) -> Other.

failed(Reason) -> line(error, <<>>, without_stack(Reason), false).

%% erlang's coders add the stack of the failing call to their reasons.
without_stack({error, {asn1, {Reason, Stack}}}) when is_list(Stack) -> {error, {asn1, Reason}};
without_stack({Class, {Reason, Stack}}) when is_list(Stack), is_atom(Class) -> {Class, Reason};
without_stack(Reason) -> Reason.

line(Status, B, Term, Stable) ->
    Shown = [case C of $\t -> $\s; $\n -> $\s; _ -> C end || C <- lists:flatten(io_lib:format("~0p", [Term]))],
    io_lib:format("~s\t~s\t~s\t~s", [Status, binary:encode_hex(B), Shown,
                                       case Stable of true -> stable; false -> unstable end]).

term(Text) ->
    {ok, Tokens, _} = erl_scan:string(binary_to_list(Text) ++ "."),
    {ok, Term} = erl_parse:parse_term(Tokens),
    Term.
